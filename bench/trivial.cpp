// trivial: the smallest Windows program, linked like the installer, whose peak memory
// under Wine is the baseline the installer's peak is compared with.
int main() { return 0; }
