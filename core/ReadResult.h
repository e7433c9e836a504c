#pragma once

// The result code of a feed read. The numbers are stored and logged as they stand.
enum ReadResult : int {
    ReadOK = 0,
    ReadFetchError = 1,     // the document could not be fetched or parsed
    ReadHeadlineError = 2,  // the title query failed or found no item
    ReadDateError = 3,
    ReadDescriptionError = 4,
    ReadLinkError = 5,
    ReadDisabled = 6,
};

// The result in words, as the feed tool and the web page give it.
inline const char* readResultText(int result) {
    switch (result) {
        case ReadOK:
            return "read";
        case ReadFetchError:
            return "the document could not be fetched or parsed";
        case ReadHeadlineError:
            return "no headlines found";
        case ReadDateError:
            return "the date query failed";
        case ReadDescriptionError:
            return "the description query failed";
        case ReadLinkError:
            return "the link query failed";
        case ReadDisabled:
            return "the feed is disabled";
        default:
            return "unknown result";
    }
}
