#pragma once

// Control ids of the connection wizard's windows.
namespace WizardId {
// Device window (107)
inline constexpr int kConfirm = 1;           // "Use Selected Device \nto Send SMS"
inline constexpr int kNoDevice = 2;          // "Continue without\nDevice Selection..."
inline constexpr int kStopTest = 3;
inline constexpr int kDeviceList = 1003;
inline constexpr int kSearchAgain = 1008;
inline constexpr int kHeading = 1096;
inline constexpr int kHelpSmsc = 1101;
inline constexpr int kStop = 109;
inline constexpr int kDefaultSmsc = 110;
inline constexpr int kCustomSmsc = 111;
inline constexpr int kUseCustom = 112;
inline constexpr int kTestRecipient = 116;
inline constexpr int kSendTest = 118;
inline constexpr int kModeChoice = 119;
inline constexpr int kSave = 120;
inline constexpr int kProgress = 1046;
inline constexpr int kApply = 1115;
inline constexpr int kRetry = 1220;
inline constexpr int kDetailsList = 1226;
inline constexpr int kTestList = 1237;
inline constexpr int kTestStatus = 1238;
inline constexpr int kTestProgress = 1239;
inline constexpr int kPduMode = 1249;
inline constexpr int kTextMode = 1250;
inline constexpr int kSaveReport = 1275;
inline constexpr int kStatusLine = 1316;
inline constexpr int kBlockedPorts = 1317; // ports there but not usable, explained
inline constexpr int kEnterPin = 1318;
inline constexpr int kSmscInfoLink = 1319;  // "Click here for More info. on SMSC No."
// No-device window (386)
inline constexpr int kSilentPorts = 1320;   // the ports that opened but did not answer
// Steps window (200)
inline constexpr int kNext = 1;
} // namespace WizardId
