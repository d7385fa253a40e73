#pragma once

#include <string>

// Where a test saves the picture of a window or a chart for a reviewer to
// look at: grabs/<name>.png beside the test binary (the folder is made),
// whatever folder the test runs in, so that no picture lands in the source
// tree or in a folder of the user's.
std::string grab_path(const std::string& name);
