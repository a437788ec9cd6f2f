#pragma once

// When the writer encloses a value in quote characters; stored in the settings as 0 to 3. Any
// other stored number means "never quote".
enum TQuoteWhen
{
    qwNulQuoteOrDelimiter = 0,
    qwNonPrintableSpaceQuoteOrDelimiter = 1,
    qwDelimiterOnly = 2,
    qwAlways = 3,
};
