/*
 * Checks JSON by running JSONScanner with a sink that reduces each value to its kind. The kind of
 * the top value comes back from readDocument(), its count through the sink, and a syntax error
 * leaves validate() as the scanner's exception.
 */
#include "text/JSONOutline.h"

#include "text/JSONScanner.h"

namespace {

// Keeps only what the top-level value is and how many children it has; nothing
// below the top is stored.
class JSONOutlineSink
{
public:
    using Value = JSONKind;

    Value string(qsizetype, qsizetype) { return Value::string; }
    Value number(qsizetype, qsizetype) { return Value::number; }
    Value literal(int word) { return word == 2 ? Value::null : Value::boolean; }

    void objectBegin(int) {}
    void memberKey(qsizetype, qsizetype, qsizetype, int) {}
    void memberValue(Value) {}
    Value objectEnd(qsizetype count, int depth) { return close(Value::object, count, depth); }

    void arrayBegin(int) {}
    void elementBegin(qsizetype, int) {}
    void elementValue(Value) {}
    Value arrayEnd(qsizetype count, int depth) { return close(Value::array, count, depth); }

    qsizetype topLevelCount = 0;

private:
    Value close(Value kind, qsizetype count, int depth)
    {
        // Inner containers close first, at depth 1 or more, and must not set the count:
        // [[1,2,3],4] gives 2, not 3.
        if (depth == 0)
            topLevelCount = count;
        return kind;
    }
};

} // namespace

JSONOutline JSONOutline::validate(QStringView text)
{
    JSONOutlineSink sink;
    const JSONKind kind = JSONScanner<JSONOutlineSink>(text, sink).readDocument();
    return {kind, sink.topLevelCount};
}
