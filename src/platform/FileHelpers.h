// Whole-file reading and writing built on a Platform, for the small text files the program
// keeps (settings, batch lists, report files, the password file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace qv::platform {

// The whole content of a regular file (a link at path is followed: the user named it).
Result<std::string> ReadWholeFile(Platform& platform, const std::string& path);

// Replaces path with data through a temporary sibling, so a failure leaves the old content
// whole. Without a mode, an existing file keeps its permission bits.
int WriteWholeFile(Platform& platform, const std::string& path, std::string_view data,
                   std::optional<uint32_t> mode = std::nullopt);

// Removes the temporaries of safe writing that an interrupted run left in folder (regular
// files whose names IsTempName recognises); returns how many went. Call it only when no
// other run of the program writes into that folder.
int RemoveLeftoverTemps(Platform& platform, const std::string& folder);

}  // namespace qv::platform
