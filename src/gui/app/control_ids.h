#pragma once

// The numeric ids of the main window's controls (the property "controlId" of each
// widget). The form tags the widgets with them, the window and the commands find
// controls by them, and the tests name controls by them: a number is written once.
namespace ctl {

// Recipient side.
inline constexpr int kNumberEntry = 1000;
inline constexpr int kEntryGroup = 1051;
inline constexpr int kAdd = 1054;
inline constexpr int kImportGroup = 1108;
inline constexpr int kLoadContacts = 1005;
inline constexpr int kPasteNumbers = 1107;
inline constexpr int kPersonalisedImport = 1101;
inline constexpr int kTotalNumbers = 1102;
inline constexpr int kRecipientList = 1003;
inline constexpr int kUpdateSelected = 1135;
inline constexpr int kExport = 1114;
inline constexpr int kClearSelected = 1056;
inline constexpr int kClearAll = 1094;
inline constexpr int kUnicodeSwitch = 1134;
inline constexpr int kSkipDuplicates = 1063;

// Device line.
inline constexpr int kSelectedDeviceCaption = 1016;
inline constexpr int kSelectedDeviceText = 1100;
inline constexpr int kQuotaSwitch = 1263;
inline constexpr int kQuotaLink = 1268;
inline constexpr int kDeviceList = 1010;
inline constexpr int kWizardButton = 1007;
inline constexpr int kWizardInvitation = 1255;

// Composer.
inline constexpr int kComposerCaption = 1200;
inline constexpr int kCharacterCounter = 1004;
inline constexpr int kMessageType = 1006;
inline constexpr int kComposer = 1001;
inline constexpr int kApplyMessage = 1133;

// Options.
inline constexpr int kOptionsGroup = 1067;
inline constexpr int kDelayedDelivery = 1062;
inline constexpr int kPauseCount = 1068;
inline constexpr int kPauseLength = 1065;
inline constexpr int kPauseEveryLabel = 1069;
inline constexpr int kPauseSmsLabel = 1090;
inline constexpr int kPauseForLabel = 1066;
inline constexpr int kRetry = 1216;
inline constexpr int kRetryCount = 1215;
inline constexpr int kUseExclusion = 1169;
inline constexpr int kExclusionWizard = 1185;
inline constexpr int kSaveSentItems = 1021;
inline constexpr int kSaveTemplates = 1141;
inline constexpr int kViewTemplates = 1142;
// Status reports for every message of a run, and the replies they bring.
inline constexpr int kRequestReports = 1322;

// Beside the character counter: the SMS the composer's text costs ("2 SMS").
inline constexpr int kSmsCount = 1321;

// Command bar and links.
inline constexpr int kSend = 1002;
inline constexpr int kReset = 1008;
inline constexpr int kSentItems = 1022;
inline constexpr int kReplies = 1323;
// The campaigns shared by several PCs on a PostgreSQL server.
inline constexpr int kCampaigns = 1325;
inline constexpr int kAboutUs = 1044;
inline constexpr int kHelpManual = 1017;
inline constexpr int kSupport = 1095;
inline constexpr int kExit = 2;
inline constexpr int kStatusLine = 1130;
inline constexpr int kHelpLink = 1029;
inline constexpr int kBanner = 1257;

// Controls of other editions: present, never shown.
inline constexpr int kBannerFrame = 1099;
inline constexpr int kRunDeviceMirror = 1009;
inline constexpr int kExclusionView = 1118;
inline constexpr int kTemplateView = 1119;
inline constexpr int kAddDateTime = 1149;
inline constexpr int kAddDateTime2 = 1275;
inline constexpr int kSentNonOverlapped = 1274;
inline constexpr int kClearAfterSending = 1115;
inline constexpr int kSaveCampaign = 1015;
inline constexpr int kDataSet = 1276;
inline constexpr int kCampaignWizard = 1277;
inline constexpr int kLoadPhoneBook = 1019;
inline constexpr int kReadSms = 1211;
inline constexpr int kBackToDevices = 1122;
inline constexpr int kShareLabel = 1297;
inline constexpr int kShareGooglePlus = 1307;
inline constexpr int kShareFacebook = 1308;
inline constexpr int kLikeFacebook = 1309;
inline constexpr int kShareTwitter = 1310;

// The row editor ("Update").
inline constexpr int kRowNumber = 1162;
inline constexpr int kRowMessage = 1163;

} // namespace ctl
