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
