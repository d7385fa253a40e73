#pragma once

class Tmy_string;

// Writes the bytes to path through a temporary file beside it, so that a write
// that fails half-way leaves any earlier file whole; logs the failure, and
// puts the line's text in why when given. True on failure.
bool write_calibration_file(const char* path, const char* bytes, unsigned length, Tmy_string* why = nullptr);
