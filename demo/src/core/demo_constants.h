// Texts shared by every window of the demo program.
#pragma once

// The application's name: the caption of message boxes that carry no caption of
// their own.
inline constexpr const char kAppName[] = "kxBaylaneTest";
