#pragma once

// Result codes of the printer services (identification, settings engine, NV
// service): the one failure vocabulary of their printer operations, which
// return this type and are [[nodiscard]]. 0 is success; every other value
// names one way an exchange failed.
enum ResultCode : int {
  ResultDone = 0,
  ResultNotOpen = 101,          // the device connection is not open
  ResultNotAcceptable = 107,    // wrong model or maker, no firmware class, request out of range
  ResultUnknownRequest = 108,   // a request kind the service does not know
  ResultWrongReply = 109,       // a reply came, but its header or content is not the expected one
  ResultWriteIncomplete = 300,  // a command could not be written completely
  ResultNoReply = 301,          // no usable reply within the time-out
  ResultNvAreaTooSmall = 401,   // the NV images would not fit the printer's NV area
  ResultKeyCodeTooShort = 402,  // an NV key code is shorter than two characters (a new one: or not two signs)
  ResultNoDots = 403,           // a picture with dark parts converts to a raster without a dot
};
