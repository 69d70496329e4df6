#include "bsolink/bsolink.h"
#include "bsolink/usage.h"
#include "util/program.h"

int main(int argc, char** argv) {
    if (tarn::util::info_option(argc, argv, "bsolink", tarn::bso::kHelp)) return 0;
    return tarn::bso::run(argc, argv);
}
