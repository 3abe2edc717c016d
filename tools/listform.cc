// (program under construction)
int main() { return 1; }
