// The texts of the error boxes, each shown in one modal box titled "Error".
#pragma once

namespace message {

inline constexpr char NoConnectedDevice[] = "No connected device!";
inline constexpr char WrongComPort[] = "Wrong Com-Port!";
inline constexpr char CanNotSetVoltage[] = "Can not set voltage!";
inline constexpr char CanNotSetCurrent[] = "Can not set current!";
inline constexpr char CanNotReadVoltage[] = "Can not read voltage!";
inline constexpr char CanNotReadCurrent[] = "Can not read current!";
inline constexpr char CanNotSaveFile[] = "Can not save file!";
inline constexpr char CanNotReadFile[] = "Can not read file!";
// With the settings file and the system's reason; "Retry" or "Quit anyway".
inline constexpr char CanNotSaveSettings[] = "Can not save settings!";
inline constexpr char LoggerRunning[] = "The logger is running!";
inline constexpr char RecorderRunning[] = "The current recorder is running!";

} // namespace message
