// Texts shared by every window of the demo program.
#pragma once

// The application's name: the caption of message boxes that carry no caption of
// their own.
inline constexpr const char kAppName[] = "kxBaylaneTest";

// What a window shows when a job cannot start because no thread can be made (the
// system's thread limit); the program goes on and a later click tries again.
inline constexpr const char kJobNotStarted[] = "任务无法启动";
