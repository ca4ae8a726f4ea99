/*
 * Hands the whole start-up to run_host and returns its exit status.
 */
#include "startup.hpp"

int main() { return velto::run_host(); }
