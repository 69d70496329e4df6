#include "courier/courier.h"
#include "courier/usage.h"
#include "util/program.h"

int main(int argc, char** argv) {
    if (tarn::util::info_option(argc, argv, "courier", tarn::courier::kHelp)) return 0;
    return tarn::courier::run(argc, argv);
}
