#include "gateway.h"

int main() { return tarn::gate::run(); }
