// The program that makes the test programs' precompiled header; it has no
// tests of its own.
int main() { return 0; }
