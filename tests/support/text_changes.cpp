/*
 * Applies each replacement in order to the text as changed so far, so a later from can match text
 * that an earlier to inserted.
 */
#include "tests/support/text_changes.h"

std::string text_with_changes(std::string text, const std::vector<std::pair<std::string, std::string>>& changes)
{
    for (const auto& change : changes) {
        const std::size_t at = text.find(change.first);
        if (at == std::string::npos)
            return "";
        text.replace(at, change.first.size(), change.second);
    }
    return text;
}
