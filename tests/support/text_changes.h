#pragma once

#include <string>
#include <utility>
#include <vector>

// The text with each (from, to) replaced at the first place it stands, in
// turn; "" when a from is not there, so that a fixture that changed under a
// test fails it instead of testing the unchanged text.
std::string text_with_changes(std::string text, const std::vector<std::pair<std::string, std::string>>& changes);
