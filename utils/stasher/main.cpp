#include "stasher/stasher.h"
#include "stasher/usage.h"
#include "util/program.h"

int main(int argc, char** argv) {
    if (tarn::util::info_option(argc, argv, "stasher", tarn::stasher::kHelp)) return 0;
    return tarn::stasher::run(argc, argv);
}
