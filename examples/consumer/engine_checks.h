// engine_checks.h: the consumer's own shared library on the jx engine.
#pragma once

// Runs one check of each engine layer in the working folder, printing a line
// per check; returns how many failed.
int run_engine_checks();
