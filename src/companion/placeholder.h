// The add-on ships a placeholder folder where the SavedVariables link goes.
#pragma once

#include <filesystem>
#include <functional>

namespace bv {

// Removes the placeholder at path: a plain folder (not a link) holding only
// "Brisvane.lua" whose text, after an optional UTF-8 byte order mark, starts
// with "-- Brisvane: SavedVariables placeholder.". True when it was there and
// is gone; anything else at path is left alone.
bool removePlaceholder(const std::filesystem::path& path,
                       const std::function<bool(const std::filesystem::path&)>& is_link);

}  // namespace bv
