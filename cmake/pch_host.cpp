// Hosts the precompiled headers that other targets reuse; it has no code of its own.
int main() { return 0; }
