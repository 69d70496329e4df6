#include "rozaduru/rozaduru.h"

int main() { return tarn::rozaduru::run(); }
