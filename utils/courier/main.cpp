#include "courier/courier.h"

int main(int argc, char** argv) { return tarn::courier::run(argc, argv); }
