#include "quern/quern.h"
#include "quern/usage.h"
#include "util/program.h"

int main(int argc, char** argv) {
    if (tarn::util::info_option(argc, argv, "quern", tarn::quern::kHelp)) return 0;
    return tarn::quern::run(argc, argv);
}
