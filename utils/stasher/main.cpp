#include "stasher/stasher.h"

int main(int argc, char** argv) { return tarn::stasher::run(argc, argv); }
