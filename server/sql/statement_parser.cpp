/*
 * A recursive-descent parser over a list of tokens. parseStatement() tokenizes the text, gives the
 * tokens to a Parser and returns either a complete tree or the first error. The grammar methods
 * share the cursor i_: each advances it past what it accepts, or records a message through fail()
 * and returns false, so callers chain them and leave at the first false. Conditions go down from
 * condition() through conjunction(), negation() and predicate() to primary(), which re-enters
 * condition() inside parentheses. A refused statement can leave its tree half filled, so the tree
 * counts only when ok is true.
 */
#include "sql/statement_parser.h"

#include "sql/jet_date.h"
#include "sql/jet_tokenizer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zelvan {

namespace {

// Deep enough for the sweep's ((( ))) and any filter a page writes; shallow enough that the
// recursion never nears the stack's end.
constexpr int kMaxDepth = 40;

// One instance reads one statement: the cursor only moves forward and nothing resets it or the
// error.
class Parser {
public:
    explicit Parser(std::vector<JetToken> tokens) : t_(std::move(tokens)) {}

    // keyword() consumes the verb it matches, so each branch starts on the token after it.
    bool statement(ParsedStatement& out) {
        if (keyword("select"))
            return select(out);
        if (keyword("insert"))
            return insert(out);
        if (keyword("update"))
            return update(out);
        if (keyword("delete"))
            return remove(out);
        return fail("seules les instructions INSERT, UPDATE, DELETE et la recherche SELECT "
                    "sont acceptées");
    }

    // To be called after statement() has succeeded. It takes one optional ";" and refuses whatever
    // is left, which is what keeps a second statement out.
    bool finish() {
        punct(";");
        if (i_ != t_.size())
            return fail("texte en trop après la fin de l'instruction");
        return true;
    }

    const std::string& error() const { return error_; }

private:
    bool atEnd() const { return i_ >= t_.size(); }
    // Null past the last token, so lookahead needs no bounds check of its own.
    const JetToken* peek(std::size_t ahead = 0) const {
        return i_ + ahead < t_.size() ? &t_[i_ + ahead] : nullptr;
    }
    // At the end of the tokens this is the byte just after the last one, so a message about
    // something missing still has a place: a last token of 3 bytes at offset 20 gives 23, shown as
    // position 24.
    std::size_t offset() const {
        return atEnd() ? (t_.empty() ? 0 : t_.back().offset + t_.back().text.size())
                       : t_[i_].offset;
    }

    // Only a bare identifier can match. [where] in brackets is another token kind and stays usable
    // as a name.
    bool isKeyword(std::size_t ahead, std::string_view word) const {
        const JetToken* k = peek(ahead);
        return k && k->kind == JetTokenKind::Identifier && equalsNoCase(k->text, word);
    }
    bool isPunct(std::size_t ahead, std::string_view p) const {
        const JetToken* k = peek(ahead);
        return k && k->kind == JetTokenKind::Punct && k->text == p;
    }
    // On a mismatch the cursor stays put and no error is recorded, so this serves both for
    // optional words, with the result ignored, and for choosing a branch.
    bool keyword(std::string_view word) {
        if (!isKeyword(0, word))
            return false;
        ++i_;
        return true;
    }
    bool punct(std::string_view p) {
        if (!isPunct(0, p))
            return false;
        ++i_;
        return true;
    }
    bool expectKeyword(std::string_view word) {
        return keyword(word) || fail(std::string("« ") + std::string(word) + " » attendu");
    }
    bool expectPunct(std::string_view p) {
        return punct(p) || fail(std::string("« ") + std::string(p) + " » attendu");
    }

    // The first message wins: the innermost method fails first and knows the cause best, and later
    // calls on the way out change nothing. The position is the cursor's at the time of the call,
    // so a check made before ++i_ points at the refused token itself. Returning false lets callers
    // write "return fail(...)".
    bool fail(std::string message) {
        if (error_.empty())
            error_ = "Instruction refusée : " + message + " (position " +
                     std::to_string(offset() + 1) + ")";
        return false;
    }

    // A plain name: an identifier or [bracketed name].
    bool name(std::string& out) {
        const JetToken* k = peek();
        if (!k || (k->kind != JetTokenKind::Identifier && k->kind != JetTokenKind::Bracketed))
            return fail("nom attendu");
        // The token text includes both brackets, which are cut off here: [Code postal] gives Code
        // postal.
        out = k->kind == JetTokenKind::Bracketed
                  ? std::string(k->text.substr(1, k->text.size() - 2))
                  : std::string(k->text);
        ++i_;
        return true;
    }

    // name or qualifier.name
    bool qualifiedName(std::string& qualifier, std::string& column) {
        // The first name is taken for the column until a dot shows it was the qualifier. For
        // VO.NVO, column is first VO, which then moves to qualifier, and the second name()
        // overwrites column with NVO.
        if (!name(column))
            return false;
        qualifier.clear();
        if (punct(".")) {
            qualifier = std::move(column);
            return name(column);
        }
        return true;
    }

    bool nameList(std::vector<std::string>& out) {
        do {
            std::string n;
            if (!name(n))
                return false;
            out.push_back(std::move(n));
        } while (punct(","));
        return true;
    }

    // Each kind of token has its own branch, and a sign is only looked for after the others, so it
    // can precede nothing but a number.
    bool literal(SqlLiteral& out) {
        const JetToken* k = peek();
        if (!k)
            return fail("valeur attendue");
        if (k->kind == JetTokenKind::String || k->kind == JetTokenKind::JetString) {
            out.kind = LiteralKind::Text;
            out.text = literalText(*k);
            ++i_;
            return true;
        }
        if (k->kind == JetTokenKind::Date) {
            const auto iso = isoDateFromJet(k->text.substr(1, k->text.size() - 2));
            if (!iso)
                return fail("date invalide, #mm/jj/aaaa# attendu");
            out.kind = LiteralKind::Date;
            out.text = *iso;
            ++i_;
            return true;
        }
        if (k->kind == JetTokenKind::Parameter) {
            // Compared exactly, unlike keywords: :newid is refused.
            if (k->text != ":NewID" && k->text != ":NewIDbis")
                return fail("seuls les paramètres :NewID et :NewIDbis sont acceptés");
            out.kind = LiteralKind::Placeholder;
            out.text = std::string(k->text);
            ++i_;
            return true;
        }
        if (k->kind == JetTokenKind::Identifier) {
            if (equalsNoCase(k->text, "null")) {
                out.kind = LiteralKind::Null;
            } else if (equalsNoCase(k->text, "true") || equalsNoCase(k->text, "false")) {
                out.kind = LiteralKind::Integer;
                out.integer = equalsNoCase(k->text, "true") ? 1 : 0;
            } else {
                return fail("valeur attendue");
            }
            ++i_;
            return true;
        }
        bool negative = false;
        if (isPunct(0, "-") || isPunct(0, "+")) {
            negative = isPunct(0, "-");
            ++i_;
            k = peek();
        }
        if (!k || k->kind != JetTokenKind::Number)
            return fail("valeur attendue");
        // The minus sign is joined to the digits before conversion because the lowest 64-bit
        // value, -9223372036854775808, has no positive counterpart that fits. A plus sign is
        // dropped, since from_chars does not accept one.
        const std::string digits = (negative ? "-" : "") + std::string(k->text);
        // A point or an exponent makes the number real: 12 is an Integer, 12.0 and 1e3 are Real.
        // An integer too large for 64 bits is refused, not rounded to a double.
        if (digits.find_first_of(".eE") == std::string::npos) {
            std::int64_t v = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
            if (ec != std::errc() || end != digits.data() + digits.size())
                return fail("nombre hors limites");
            out.kind = LiteralKind::Integer;
            out.integer = v;
        } else {
            char* end = nullptr;
            const double v = std::strtod(digits.c_str(), &end);
            // *end must be the final null, so the whole text was read. A value such as 1e999
            // overflows to infinity and is refused.
            if (!end || *end || !std::isfinite(v))
                return fail("nombre hors limites");
            out.kind = LiteralKind::Real;
            out.real = v;
        }
        out.text = digits;
        ++i_;
        return true;
    }

    bool table(std::string& out) { return name(out); }

    bool insert(ParsedStatement& out) {
        out.verb = SqlVerb::Insert;
        if (!expectKeyword("into") || !table(out.table) || !expectPunct("("))
            return false;
        // The names come before any value, so they wait here with their offsets until the value at
        // the same index arrives. A column named twice is not refused at this stage and yields two
        // entries.
        std::vector<std::pair<std::string, std::size_t>> names;
        do {
            std::string n;
            const std::size_t at = offset();
            if (!name(n))
                return false;
            names.emplace_back(std::move(n), at);
        } while (punct(","));
        if (!expectPunct(")") || !expectKeyword("values") || !expectPunct("("))
            return false;
        std::size_t k = 0;
        do {
            SqlLiteral v;
            if (!literal(v))
                return false;
            // Must come before names[k] is read: with two columns and three values, k is 2 at the
            // third value and would index past the end.
            if (k >= names.size())
                return fail("plus de valeurs que de colonnes");
            out.values.push_back({names[k].first, std::move(v), names[k].second});
            ++k;
        } while (punct(","));
        if (k != names.size())
            return fail("moins de valeurs que de colonnes");
        return expectPunct(")");
    }

    bool update(ParsedStatement& out) {
        out.verb = SqlVerb::Update;
        if (!table(out.table) || !expectKeyword("set"))
            return false;
        do {
            ColumnValue cv;
            cv.offset = offset();
            if (!name(cv.column) || !expectPunct("=") || !literal(cv.value))
                return false;
            out.values.push_back(std::move(cv));
        } while (punct(","));
        // The condition is mandatory here and in remove(), so a write over a whole table cannot be
        // expressed by leaving it out.
        return whereClause(out.where, true);
    }

    bool remove(ParsedStatement& out) {
        out.verb = SqlVerb::Delete;
        // The star of Jet's DELETE * FROM carries no meaning, so its presence is not recorded.
        punct("*");
        if (!expectKeyword("from") || !table(out.table))
            return false;
        return whereClause(out.where, true);
    }

    // Without WHERE, out stays empty, which is how the reader of the tree tells "no condition"
    // from a condition.
    bool whereClause(std::optional<Expr>& out, bool required) {
        if (!keyword("where"))
            return required ? fail("une condition WHERE est exigée") : true;
        out.emplace();
        return condition(*out, 0);
    }

    bool select(ParsedStatement& out) {
        out.verb = SqlVerb::Select;
        if (!nameList(out.columns) || !expectKeyword("from") || !expectPunct("(") ||
            !expectKeyword("select") || !expectPunct("*") || !expectKeyword("from") ||
            !table(out.table))
            return false;
        keyword("as");
        // Keywords reach the parser as ordinary identifiers, so name() would swallow WHERE as an
        // alias. What may follow an absent alias is therefore ruled out first.
        if (!isKeyword(0, "where") && !isPunct(0, ")") && !name(out.innerAlias))
            return false;
        if (!whereClause(out.innerWhere, false) || !expectPunct(")"))
            return false;
        keyword("as");
        // The same precaution for the outer alias, which may also be followed by ORDER, ";" or the
        // end of the text.
        if (!isKeyword(0, "where") && !isKeyword(0, "order") && !isPunct(0, ";") && !atEnd() &&
            !name(out.outerAlias))
            return false;
        if (!whereClause(out.where, false))
            return false;
        if (keyword("order")) {
            if (!expectKeyword("by"))
                return false;
            do {
                OrderTerm term;
                // Read so that VO.NVO is accepted, then dropped: the order term keeps only NVO.
                std::string qualifier;
                if (!qualifiedName(qualifier, term.column))
                    return false;
                if (keyword("desc"))
                    term.descending = true;
                else
                    keyword("asc");
                out.order.push_back(std::move(term));
            } while (punct(","));
        }
        return true;
    }

    // condition := and {OR and}; AND and OR lists are kept flat, so a long filter makes a
    // wide tree, never a deep one.
    bool condition(Expr& out, int depth) {
        // depth grows by one for each parenthesis, isNull( or NOT being entered. It bounds the
        // recursion, not the length of a condition.
        if (depth > kMaxDepth)
            return fail("condition trop imbriquée");
        return chain(out, depth, "or", ExprKind::Or, &Parser::conjunction);
    }

    bool conjunction(Expr& out, int depth) {
        return chain(out, depth, "and", ExprKind::And, &Parser::negation);
    }

    // Shared by OR and AND. One operand alone is passed up without a wrapper; otherwise a single
    // node collects them all. As OR's operands are themselves AND chains, a OR b AND c becomes
    // Or(a, And(b, c)).
    bool chain(Expr& out, int depth, std::string_view word, ExprKind kind,
               bool (Parser::*operand)(Expr&, int)) {
        Expr first;
        if (!(this->*operand)(first, depth))
            return false;
        if (!isKeyword(0, word)) {
            out = std::move(first);
            return true;
        }
        out = Expr{};
        out.kind = kind;
        out.offset = first.offset;
        out.args.push_back(std::move(first));
        while (keyword(word)) {
            out.args.emplace_back();
            // The reference to args.back() holds during the call because the operand adds only to
            // its own node, never to this list.
            if (!(this->*operand)(out.args.back(), depth))
                return false;
        }
        return true;
    }

    // NOT applies to the whole predicate after it: NOT a = 1 is Not(a = 1). Repeated NOTs recurse
    // here without passing through condition(), hence a depth check of its own.
    bool negation(Expr& out, int depth) {
        if (isKeyword(0, "not")) {
            if (depth > kMaxDepth)
                return fail("condition trop imbriquée");
            out.kind = ExprKind::Not;
            out.offset = offset();
            ++i_;
            out.args.emplace_back();
            return negation(out.args.back(), depth + 1);
        }
        return predicate(out, depth);
    }

    // Reads the left operand, then lets the next token choose the node, whose args[0] the operand
    // becomes. One comparison is taken at most: in a = b = c the second "=" is left unread and the
    // caller refuses it.
    bool predicate(Expr& out, int depth) {
        Expr left;
        if (!primary(left, depth))
            return false;
        const std::size_t at = offset();
        static constexpr std::string_view kCompare[] = {"=", "<>", "<", "<=", ">", ">="};
        // The order of the operators does not matter, since isPunct() compares the whole token:
        // "<" does not match "<=".
        for (std::string_view op : kCompare) {
            if (isPunct(0, op)) {
                ++i_;
                out.kind = ExprKind::Compare;
                out.text = std::string(op);
                out.offset = at;
                out.args.push_back(std::move(left));
                out.args.emplace_back();
                return primary(out.args.back(), depth);
            }
        }
        if (keyword("is")) {
            const bool negated = keyword("not");
            if (!expectKeyword("null"))
                return false;
            out.kind = negated ? ExprKind::IsNotNull : ExprKind::IsNull;
            out.offset = at;
            out.args.push_back(std::move(left));
            return true;
        }
        // NOT is consumed only when the word after it belongs to one of the three branches below,
        // so a negated case always ends in one of them.
        const bool negated = isKeyword(0, "not") && (isKeyword(1, "like") || isKeyword(1, "in") ||
                                                     isKeyword(1, "between"));
        if (negated)
            ++i_;
        if (keyword("like")) {
            out.kind = negated ? ExprKind::NotLike : ExprKind::Like;
            out.offset = at;
            out.args.push_back(std::move(left));
            out.args.emplace_back();
            return primary(out.args.back(), depth);
        }
        if (keyword("in")) {
            out.kind = negated ? ExprKind::NotIn : ExprKind::In;
            out.offset = at;
            out.args.push_back(std::move(left));
            if (!expectPunct("("))
                return false;
            // Only literals may be listed, not columns or conditions. An empty list is refused
            // because literal() finds no value at ")".
            do {
                Expr v;
                v.kind = ExprKind::Value;
                v.offset = offset();
                if (!literal(v.value))
                    return false;
                out.args.push_back(std::move(v));
            } while (punct(","));
            return expectPunct(")");
        }
        if (keyword("between")) {
            out.kind = negated ? ExprKind::NotBetween : ExprKind::Between;
            out.offset = at;
            out.args.push_back(std::move(left));
            out.args.emplace_back();
            // The bounds are read with primary(), which stops before AND, so this AND goes to
            // BETWEEN and not to conjunction(). x BETWEEN 1 AND 5 AND y = 2 gives And(Between(x,
            // 1, 5), y = 2).
            if (!primary(out.args.back(), depth) || !expectKeyword("and"))
                return false;
            out.args.emplace_back();
            return primary(out.args.back(), depth);
        }
        // A bare operand: the builder decides whether it may stand as a condition.
        out = std::move(left);
        return true;
    }

    // primary := ( condition ) | isNull( condition ) | name | value
    bool primary(Expr& out, int depth) {
        if (depth > kMaxDepth)
            return fail("condition trop imbriquée");
        out.offset = offset();
        // Parentheses leave no node of their own: the inner condition is written straight into
        // out, and the shape of the tree carries the grouping.
        if (punct("(")) {
            if (!condition(out, depth + 1))
                return false;
            return expectPunct(")");
        }
        // The "(" is required for the function form, so a column called isnull can still be named.
        if (isKeyword(0, "isnull") && isPunct(1, "(")) {
            i_ += 2;
            out.kind = ExprKind::IsNull;
            out.args.emplace_back();
            if (!condition(out.args.back(), depth + 1))
                return false;
            return expectPunct(")");
        }
        const JetToken* k = peek();
        // Bare null, true and false fall through to literal(), while [null] in brackets is a
        // column.
        if (k && (k->kind == JetTokenKind::Bracketed ||
                  (k->kind == JetTokenKind::Identifier && !equalsNoCase(k->text, "null") &&
                   !equalsNoCase(k->text, "true") && !equalsNoCase(k->text, "false")))) {
            if (isPunct(1, "("))
                return fail("fonction non acceptée");
            out.kind = ExprKind::Column;
            return qualifiedName(out.qualifier, out.text);
        }
        out.kind = ExprKind::Value;
        return literal(out.value);
    }

    std::vector<JetToken> t_;
    // Index of the next unread token, never beyond t_.size(), which means the end.
    std::size_t i_ = 0;
    std::string error_;
};

} // namespace

ParseResult parseStatement(std::string_view statement) {
    ParseResult result;
    JetTokens lexed = tokenizeJet(statement);
    if (!lexed.ok) {
        result.error = "Instruction refusée : " + lexed.error;
        return result;
    }
    // Checked before parsing so that a blank text gets its own message and not the list of
    // accepted verbs.
    if (lexed.tokens.empty()) {
        result.error = "Instruction refusée : le texte SQL est vide";
        return result;
    }
    Parser parser(std::move(lexed.tokens));
    if (!parser.statement(result.statement) || !parser.finish()) {
        result.error = parser.error();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace zelvan
