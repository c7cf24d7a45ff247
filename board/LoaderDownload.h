#pragma once
// Getting a target-side program running before a board tool talks to it:
//  - bootstrapHC11: the user resets an HC11 into bootstrap mode; we see the
//    reset on the line, send 0xFF and the loader image (at most 512 bytes),
//    move to 9600 baud where the model needs it and check the loader's answer;
//  - loadHC12Bootloader / sendHC12Bootloader: an HC12 A4 board's firmware
//    prompts "?" after reset; we send the bootloader, wake it and tell it the
//    external bus width (chosen by the user where the model offers a choice,
//    remembered as "Globals"/"HC12Bus");
//  - startHC12Utilities: the resident utilities of the other HC12 boards are
//    woken with 0xAA and must answer 0xAA.
// Each returns Done when the target is ready, otherwise the failure, which
// has been reported to the user (or was the user's Cancel). The message window
// shown during a download is hidden again on every return path.

#include "board/Link.h"
#include "board/Models.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace board {

inline constexpr int kMaxLoaderImage = 512;

// Full path of a loader image in the context's DAT folder, name as written.
QString loaderImagePath(const ToolContext& ctx, const QString& imageName);

// Reads at most 512 bytes of a loader image (a regular file); nothing when it
// cannot be read, with *reason (when given) saying why.
std::optional<QByteArray> readLoaderImage(const QString& path, QString* reason = nullptr);

// The caller has set the port speed and put the instructions into mesForm.
// After a wrong loader answer the user may retry: the port goes back to that
// speed and the download waits for the next reset.
Outcome bootstrapHC11(Link& link, const ModelInfo& model, const QString& imagePath);

// Sets 9600 baud, the step's instructions (in mesForm2 with the bus-width
// list where the model offers the choice), then sendHC12Bootloader with the
// step's image from the DAT folder.
Outcome loadHC12Bootloader(Link& link, const ModelInfo& model, const LoaderStep& step);
Outcome sendHC12Bootloader(Link& link, const ModelInfo& model, const QString& imagePath);

// Sets 9600 baud and asks OK/Cancel ("HC12 Utilities") with the instructions.
Outcome startHC12Utilities(Link& link, const QString& instructions);

// One tool's start on one model, from the model table: sets the port speed
// and instructions the step gives and takes its path. A step that is not
// available returns NotSupported without showing anything (the tool says
// which message).
Outcome startTargetProgram(Link& link, const ModelInfo& model, const LoaderStep& step);

}  // namespace board
