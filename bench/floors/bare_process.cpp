// The floor of `/?` and `--help`: a process that starts and ends, built by the same
// tool chain as the updater.
int main() { return 0; }
