// The floor of bench/startup.sh: a C++ hello world, linked the way the tavlo program is and to
// the same shared libraries, so what it costs to start is what tavlo cannot avoid.
#include <iostream>

int main() { std::cout << "hello, world\n"; }
