#include "quern/quern.h"

int main(int argc, char** argv) { return tarn::quern::run(argc, argv); }
