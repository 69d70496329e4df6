/*
 * Answers an informational option first; otherwise the gateway's result becomes the exit status.
 */
#include "gateway.h"
#include "usage.h"
#include "util/program.h"

int main(int argc, char** argv) {
    if (tarn::util::info_option(argc, argv, "tovenet", tarn::gate::kHelp)) return 0;
    return tarn::gate::run();
}
