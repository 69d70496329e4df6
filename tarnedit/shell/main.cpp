#include "shell/shell.h"

int main() { return tarn::edit::run(); }
