#pragma once

#include "DataModule.h"

namespace vornex {

// The save-file dialog in which the user names the database file to create, or picks an
// existing one to use, when the configured database cannot be opened. An existing file is
// adopted as it is, so choosing one asks no overwrite question.
class DatabaseFileDialog final : public DatabaseFileChooser {
public:
    std::optional<QString> chooseDatabaseFile(const QString &proposedPath) override;
};

} // namespace vornex
