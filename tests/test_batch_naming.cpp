/*
 * Checks BatchOutputName on a table of inputs. The result adds "_DV" to the base name and
 * lower-cases the extension. It writes PNG for bmp, gif or a missing extension. It goes into the
 * given folder when one is set, otherwise beside the input.
 */
#include "automation/BatchNaming.h"

#include <gtest/gtest.h>

TEST(BatchNaming, ResultGoesBesideTheInputWithItsExtensionInLowerCase)
{
    struct Case {
        const char *input, *folder, *expected;
    } cases[] = {
        {"/photos/IMG_1.JPG", "", "/photos/IMG_1_DV.jpg"},
        {"/photos/scan.bmp", "", "/photos/scan_DV.png"},
        {"/photos/Scan.BMP", "", "/photos/Scan_DV.png"},
        {"/photos/holiday.2024.jpeg", "", "/photos/holiday.2024_DV.jpeg"},
        {"/photos/a.PNG", "", "/photos/a_DV.png"},
        {"/photos/a.webp", "", "/photos/a_DV.webp"},
        {"/photos/anim.gif", "", "/photos/anim_DV.png"}, // no encoder for it: written as PNG rather than failing
        {"/photos/noext", "", "/photos/noext_DV.png"},
        {"/photos/IMG_1.JPG", "/out", "/out/IMG_1_DV.jpg"},
    };
    // Each failing case prints its input path, so the mismatching row is easy to find.
    for (const Case &c : cases)
        EXPECT_EQ(BatchOutputName(QString::fromUtf8(c.input), QString::fromUtf8(c.folder)).toStdString(), c.expected) << c.input;
}
