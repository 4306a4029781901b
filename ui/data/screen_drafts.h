#pragma once

#include "data/batch_edit.h"
#include "data/profile.h"

#include <QString>

#include <optional>

namespace quelvane::ui {

/// What a screen was in the middle of when the screens were drawn again (a new language): the shell
/// keeps it while the old screens go, and the new ones take it back, so nothing typed is lost.
struct ScreenDrafts
{
    /// The profile open in the editor, with its edits whether saved or not.
    struct ProfileDraft
    {
        Profile profile;
        bool unsaved = false;
        int tab = 0;
        QString read_error;  ///< the curve could not be read: the editor must still refuse to save
    };
    /// The open batch's fields as typed, not saved yet.
    struct BatchDraft
    {
        QString batch_id;
        BatchForm form;
    };

    std::optional<ProfileDraft> profile;
    std::optional<BatchDraft> batch;
};

}  // namespace quelvane::ui
