/*
 * Supplies JSON answers for a listing decoder, each with a label and whether it must be accepted.
 * One helper makes a complete entry and lets a case add or repeat fields, and another wraps
 * entries into an answer. The table combines the two, and writes the JSON by hand where the fault
 * lies in the very structure the helpers would get right.
 */
#include "ListingDecoderCases.h"

// The extra fields go after the required ones, so a case changes a value by repeating its key:
// passing "Size":1.5 gives an entry that holds Size 1 first and Size 1.5 last. A required field
// can't be removed this way, which is why the cases with a missing one spell out their entry.
QByteArray listingEntry(const QByteArray &fields)
{
    return R"({"Path":"p/n","Name":"n","Size":1,"MimeType":"text/plain","ModTime":"2024-01-01T00:00:00Z","IsDir":false)"
        + (fields.isEmpty() ? QByteArray() : "," + fields) + "}";
}

QByteArray listingAnswer(const QList<QByteArray> &entries)
{
    // The join puts commas strictly between entries, and no entries give {"list":[]}. Cases about
    // a wrong comma therefore build their text themselves.
    return R"({"list":[)" + entries.join(',') + "]}";
}

QList<ListingCase> listingCases()
{
    // A lambda is used because a default argument is lost when a function is called through a
    // pointer, and many cases call entry() with nothing. The answer helper has no default to keep.
    const auto entry = [](const QByteArray &fields = {}) { return listingEntry(fields); };
    const auto answer = listingAnswer;
    // The form rclone writes: indented with tabs.
    const QByteArray rclone = R"({
	"list": [
		{
			"Path": "a/b.txt",
			"Name": "b.txt",
			"Size": 3,
			"MimeType": "text/plain; charset=utf-8",
			"ModTime": "2024-05-01T10:20:30.123456789+02:00",
			"IsDir": false,
			"Hashes": {
				"md5": "900150983cd24fb0d6963f7d28e17f72"
			}
		},
		{
			"Path": "a/sub",
			"Name": "sub",
			"Size": -1,
			"MimeType": "inode/directory",
			"ModTime": "2024-05-01T10:20:30Z",
			"IsDir": true,
			"ID": "id-7"
		}
	]
}
)";
    // Accepted answers come first, refused ones after the blank line. Among the sizes,
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, and the two after it are
    // the ends of the signed 64-bit range. The last case uses an ordinary literal because \xff
    // would stay four plain characters in a raw one.
    return {
        { "rclone's form", rclone, true },
        { "empty folder", R"({"list":[]})", true },
        { "unicode names",
          answer({ entry(R"("Name":"日本語 ☃ é.txt","Path":"d/日本語 ☃ é.txt")"),
                   entry(R"("Name":"😀\u00e9\ud83d\ude00","Path":"x")") }),
          true },
        { "characters of the format in names", answer({ entry(R"("Name":"a\"b{c}[d],e:\\f\/g\n","Path":"}]")") }),
          true },
        { "big sizes",
          answer({ entry(R"("Size":9007199254740993)"), entry(R"("Size":9223372036854775807)"),
                   entry(R"("Size":-9223372036854775808)"), entry(R"("Size":1e3)") }),
          true },
        { "sizes that are no whole number",
          answer({ entry(R"("Size":1.5)"), entry(R"("Size":18446744073709551615)"), entry(R"("Size":1e30)") }), true },
        { "optional fields null", answer({ entry(R"("ID":null,"DisplayName":null,"Dirty":null,"Hashes":null)") }),
          true },
        { "optional fields given",
          answer({ entry(R"("ID":"i","DisplayName":"Shown","Dirty":true,"Hashes":{"sha1":"x","md5":"y"})") }), true },
        { "unknown fields of any shape",
          answer({ entry(R"("Metadata":{"a":[1,{"b":"}"}],"c":null},"Tier":"hot","Encrypted":"]")") }), true },
        { "repeated key", answer({ entry(R"("Name":"first","Name":"second")") }), true },
        { "other keys around the list", R"({"before":{"list":[1]},"list":[)" + entry() + R"(],"after":[{"x":1}]})",
          true },
        { "list key written with an escape", R"({"l\u0069st":[)" + entry() + "]}", true },
        { "list given twice",
          R"({"list":[)" + entry(R"("Name":"old")") + R"(],"list":[)" + entry(R"("Name":"new")") + "]}", true },

        { "missing Size", answer({ R"({"Path":"p","Name":"n","MimeType":"m","ModTime":"t","IsDir":false})" }), false },
        { "missing IsDir", answer({ R"({"Path":"p","Name":"n","Size":1,"MimeType":"m","ModTime":"t"})" }), false },
        { "name null", answer({ entry(R"("Name":null)") }), false },
        { "size as text", answer({ entry(R"("Size":"1")") }), false },
        { "IsDir as number", answer({ entry(R"("IsDir":1)") }), false },
        { "ID as number", answer({ entry(R"("ID":5)") }), false },
        { "Dirty as text", answer({ entry(R"("Dirty":"yes")") }), false },
        { "hash as number", answer({ entry(R"("Hashes":{"md5":5})") }), false },
        { "Hashes as list", answer({ entry(R"("Hashes":["md5"])") }), false },
        { "an entry that is no object", answer({ entry(), "5" }), false },
        { "an entry that is a list", answer({ entry(), "[]" }), false },
        { "no comma between entries", R"({"list":[)" + entry() + entry() + "]}", false },
        { "comma after the last entry", R"({"list":[)" + entry() + ",]}", false },
        { "comma before the first entry", R"({"list":[,)" + entry() + "]}", false },
        { "broken entry", answer({ entry(R"("Size":01)") }), false },
        { "broken unknown field", answer({ entry(R"("Extra":tru)") }), false },
        { "cut short in an entry", answer({ entry() }).left(40), false },
        { "cut short after the list", answer({ entry() }).chopped(1), false },
        { "something after the answer", answer({ entry() }) + "x", false },
        { "list is null", R"({"list":null})", false },
        { "no list", R"({"other":[]})", false },
        { "not an object", "[" + entry() + "]", false },
        { "empty answer", QByteArray(), false },
        { "invalid UTF-8 in a name", answer({ entry("\"Name\":\"a\xff\"") }), false },
    };
}
