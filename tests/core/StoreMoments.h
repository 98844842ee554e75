#pragma once
// What a store tells of its records' moments, checked against a parse of each record.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>

#include "core/Conversions.h"
#include "core/RecordStore.h"

namespace orvenda::test {

// The record with one of the characters between its date and time fields changed: its date
// and time still read, its moment no longer does.
inline EventRecord WithJoin(EventRecord record, std::size_t at, char c) {
    record[at] = c;
    return record;
}

// Every moment the store works out from its keys is the record's own (NaN where it fails),
// and the store says the moments ascend exactly when they do.
inline void ExpectMomentsAsParsed(const RecordStore& store) {
    bool ascending = true;
    double before = 0.0;
    for (std::size_t i = 0; i < store.Size(); ++i) {
        Moment parsed = 0.0;
        const bool converts = TryRecordMoment(store[i], parsed);
        const double moment = store.MomentAt(i);
        if (converts) {
            ASSERT_EQ(moment, parsed) << "record " << i;
        } else {
            ASSERT_TRUE(std::isnan(moment)) << "record " << i;
        }
        ascending = ascending && converts && (i == 0 || before <= parsed);
        before = parsed;
    }
    EXPECT_EQ(store.MomentsAscending(), ascending);
}

}  // namespace orvenda::test
