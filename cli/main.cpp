#include "korval.h"
int main() { return IKORVAL(4, 0); }
