#include "rozaduru/rozaduru.h"
#include "rozaduru/usage.h"
#include "util/program.h"

int main(int argc, char** argv) {
    if (tarn::util::info_option(argc, argv, "rozaduru", tarn::rozaduru::kHelp)) return 0;
    return tarn::rozaduru::run();
}
