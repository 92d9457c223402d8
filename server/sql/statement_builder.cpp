#include "sql/statement_builder.h"

#include "sql/jet_tokenizer.h"

#include <algorithm>

namespace zelvan {

namespace {

std::string refused(const std::string& why) {
    return "Instruction refusée : " + why;
}

std::string quotedName(const std::string& name) {
    return "« " + name + " »";
}

class Binder {
public:
    explicit Binder(BuiltSql& out) : out_(out) {}
    std::string value(const SqlLiteral& v) {
        if (v.kind == LiteralKind::Placeholder)
            return v.text;
        std::string name = ":v" + std::to_string(out_.bindings.size() + 1);
        out_.bindings.push_back({name, sqlValueOf(v)});
        return name;
    }

private:
    BuiltSql& out_;
};

std::string whereText(const std::vector<KeyTerm>& terms, Binder& bind) {
    std::string out;
    for (const KeyTerm& t : terms) {
        if (!out.empty())
            out += " AND ";
        out += quoteSqlName(t.column);
        if (t.op == TermOp::IsNull)
            out += " IS NULL";
        else if (t.op == TermOp::IsNotNull)
            out += " IS NOT NULL";
        else
            out += " = " + bind.value(t.value);
    }
    return out;
}

// Terms of a write's condition, the AND lists flattened.
bool collectTerms(const Expr& e, const TableInfo& table, std::vector<KeyTerm>& out,
                  std::string& error) {
    if (e.kind == ExprKind::And) {
        for (const Expr& a : e.args)
            if (!collectTerms(a, table, out, error))
                return false;
        return true;
    }
    KeyTerm term;
    const Expr* column = nullptr;
    if (e.kind == ExprKind::Compare && e.text == "=" && e.args.size() == 2) {
        const Expr* a = &e.args[0];
        const Expr* b = &e.args[1];
        if (a->kind == ExprKind::Value)
            std::swap(a, b);
        if (a->kind == ExprKind::Column && b->kind == ExprKind::Value &&
            b->value.kind != LiteralKind::Null && b->value.kind != LiteralKind::Placeholder) {
            column = a;
            term.value = b->value;
        }
    } else if ((e.kind == ExprKind::IsNull || e.kind == ExprKind::IsNotNull) &&
               e.args.size() == 1 && e.args[0].kind == ExprKind::Column) {
        column = &e.args[0];
        term.op = e.kind == ExprKind::IsNull ? TermOp::IsNull : TermOp::IsNotNull;
    }
    if (!column || !column->qualifier.empty()) {
        error = refused("la condition d'une écriture ne peut que nommer des colonnes égales à "
                        "des valeurs, jointes par AND");
        return false;
    }
    const std::string* name = TableCatalog::column(table, column->text);
    if (!name) {
        error = refused("colonne inconnue " + quotedName(column->text) + " dans " +
                        quotedName(table.name));
        return false;
    }
    for (const KeyTerm& t : out)
        if (t.column == *name) {
            error =
                refused("la colonne " + quotedName(*name) + " figure deux fois dans la condition");
            return false;
        }
    term.column = *name;
    out.push_back(std::move(term));
    return true;
}

// Rendering of a search condition over one view.
class SearchRenderer {
public:
    SearchRenderer(const TableInfo& view, std::vector<std::string> aliases, Binder& bind)
        : view_(view), aliases_(std::move(aliases)), bind_(bind) {}

    bool condition(const Expr& e, std::string& out) {
        switch (e.kind) {
        case ExprKind::And:
        case ExprKind::Or: {
            out += "(";
            for (std::size_t i = 0; i < e.args.size(); ++i) {
                if (i)
                    out += e.kind == ExprKind::And ? " AND " : " OR ";
                if (!condition(e.args[i], out))
                    return false;
            }
            out += ")";
            return true;
        }
        case ExprKind::Not:
            out += "(NOT ";
            if (!condition(e.args[0], out))
                return false;
            out += ")";
            return true;
        case ExprKind::Compare:
            out += "(";
            if (!operand(e.args[0], out))
                return false;
            out += " " + e.text + " ";
            if (!operand(e.args[1], out))
                return false;
            out += ")";
            return true;
        case ExprKind::IsNull:
        case ExprKind::IsNotNull:
            out += "(";
            if (!operand(e.args[0], out))
                return false;
            out += e.kind == ExprKind::IsNull ? " IS NULL)" : " IS NOT NULL)";
            return true;
        case ExprKind::Like:
        case ExprKind::NotLike:
            out += "(";
            if (!operand(e.args[0], out))
                return false;
            out += e.kind == ExprKind::Like ? " LIKE " : " NOT LIKE ";
            if (!operand(e.args[1], out))
                return false;
            out += ")";
            return true;
        case ExprKind::In:
        case ExprKind::NotIn:
            out += "(";
            if (!operand(e.args[0], out))
                return false;
            out += e.kind == ExprKind::In ? " IN (" : " NOT IN (";
            for (std::size_t i = 1; i < e.args.size(); ++i) {
                if (i > 1)
                    out += ", ";
                if (!operand(e.args[i], out))
                    return false;
            }
            out += "))";
            return true;
        case ExprKind::Between:
        case ExprKind::NotBetween:
            out += "(";
            if (!operand(e.args[0], out))
                return false;
            out += e.kind == ExprKind::Between ? " BETWEEN " : " NOT BETWEEN ";
            if (!operand(e.args[1], out))
                return false;
            out += " AND ";
            if (!operand(e.args[2], out))
                return false;
            out += ")";
            return true;
        case ExprKind::Column:
        case ExprKind::Value:
            break;
        }
        error_ = refused("une colonne ou une valeur seule n'est pas une condition");
        return false;
    }

    bool column(const std::string& qualifier, const std::string& name, std::string& out) {
        if (!qualifier.empty() &&
            std::none_of(aliases_.begin(), aliases_.end(), [&](const std::string& a) {
                return !a.empty() && equalsNoCase(a, qualifier);
            })) {
            error_ = refused("préfixe inconnu " + quotedName(qualifier));
            return false;
        }
        const std::string* c = TableCatalog::column(view_, name);
        if (!c) {
            error_ =
                refused("colonne inconnue " + quotedName(name) + " dans " + quotedName(view_.name));
            return false;
        }
        out += quoteSqlName(*c);
        return true;
    }

    const std::string& error() const { return error_; }

private:
    bool operand(const Expr& e, std::string& out) {
        if (e.kind == ExprKind::Column)
            return column(e.qualifier, e.text, out);
        if (e.kind == ExprKind::Value && e.value.kind != LiteralKind::Placeholder) {
            out += bind_.value(e.value);
            return true;
        }
        error_ = refused("seules des colonnes et des valeurs se comparent");
        return false;
    }

    const TableInfo& view_;
    std::vector<std::string> aliases_;
    Binder& bind_;
    std::string error_;
};

} // namespace

const SqlLiteral* ResolvedWrite::value(std::string_view column) const {
    for (const ColumnValue& v : values)
        if (equalsNoCase(v.column, column))
            return &v.value;
    return nullptr;
}

const KeyTerm* ResolvedWrite::term(std::string_view column) const {
    for (const KeyTerm& t : where)
        if (equalsNoCase(t.column, column))
            return &t;
    return nullptr;
}

bool ResolvedWrite::whereIsEquality(std::initializer_list<std::string_view> columns) const {
    if (where.size() != columns.size())
        return false;
    for (std::string_view c : columns) {
        const KeyTerm* t = term(c);
        if (!t || t->op != TermOp::Equals)
            return false;
    }
    return true;
}

SqlValue sqlValueOf(const SqlLiteral& v) {
    switch (v.kind) {
    case LiteralKind::Integer:
        return static_cast<std::int64_t>(v.integer);
    case LiteralKind::Real:
        return v.real;
    case LiteralKind::Text:
    case LiteralKind::Date:
        return v.text;
    case LiteralKind::Null:
    case LiteralKind::Placeholder:
        break;
    }
    return nullptr;
}

WriteResolution resolveWrite(const ParsedStatement& s, const TableCatalog& catalog) {
    WriteResolution r;
    if (s.verb == SqlVerb::Select) {
        r.error = refused("une écriture est attendue ici, pas un SELECT");
        return r;
    }
    r.write.verb = s.verb;
    r.write.table = catalog.find(s.table);
    if (!r.write.table) {
        r.error = refused("la table " + quotedName(s.table) + " ne s'écrit pas");
        return r;
    }
    const TableInfo& table = *r.write.table;
    for (const ColumnValue& v : s.values) {
        const std::string* name = TableCatalog::column(table, v.column);
        if (!name) {
            r.error = refused("colonne inconnue " + quotedName(v.column) + " dans " +
                              quotedName(table.name));
            return r;
        }
        if (r.write.value(*name)) {
            r.error = refused("la colonne " + quotedName(*name) + " est écrite deux fois");
            return r;
        }
        if (v.value.kind == LiteralKind::Placeholder && s.verb != SqlVerb::Insert) {
            r.error = refused("les paramètres :NewID ne servent qu'aux ajouts");
            return r;
        }
        r.write.values.push_back({*name, v.value, v.offset});
    }
    if (s.where && !collectTerms(*s.where, table, r.write.where, r.error))
        return r;
    r.ok = true;
    return r;
}

BuiltSql buildInsert(const ResolvedWrite& w) {
    BuiltSql out;
    Binder bind(out);
    std::string columns, values;
    for (const ColumnValue& v : w.values) {
        if (!columns.empty()) {
            columns += ", ";
            values += ", ";
        }
        columns += quoteSqlName(v.column);
        values += bind.value(v.value);
    }
    out.sql =
        "INSERT INTO " + quoteSqlName(w.table->name) + " (" + columns + ") VALUES (" + values + ")";
    return out;
}

BuiltSql buildUpdate(const ResolvedWrite& w) {
    BuiltSql out;
    Binder bind(out);
    std::string sets;
    for (const ColumnValue& v : w.values) {
        if (!sets.empty())
            sets += ", ";
        sets += quoteSqlName(v.column) + " = " + bind.value(v.value);
    }
    out.sql = "UPDATE " + quoteSqlName(w.table->name) + " SET " + sets + " WHERE " +
              whereText(w.where, bind);
    return out;
}

BuiltSql buildDelete(const ResolvedWrite& w) {
    BuiltSql out;
    Binder bind(out);
    out.sql = "DELETE FROM " + quoteSqlName(w.table->name) + " WHERE " + whereText(w.where, bind);
    return out;
}

BuiltSql buildSelectRows(const ResolvedWrite& w) {
    BuiltSql out;
    Binder bind(out);
    out.sql = "SELECT * FROM " + quoteSqlName(w.table->name) + " WHERE " + whereText(w.where, bind);
    return out;
}

BuiltSearch buildSearch(const ParsedStatement& s, const TableCatalog& catalog,
                        const std::vector<std::string>& views, const std::vector<KeyTerm>& scope) {
    BuiltSearch r;
    if (s.verb != SqlVerb::Select) {
        r.error = refused("AxQuery n'accepte que la recherche SELECT");
        return r;
    }
    const TableInfo* view =
        std::any_of(views.begin(), views.end(),
                    [&](const std::string& v) { return equalsNoCase(v, s.table); })
            ? catalog.find(s.table)
            : nullptr;
    if (!view) {
        r.error = refused("la recherche porte sur " + quotedName(s.table) +
                          ", qui n'est pas une vue de recherche");
        return r;
    }
    Binder bind(r.query);
    SearchRenderer render(*view, {s.innerAlias, s.outerAlias, view->name}, bind);
    std::string select;
    for (const std::string& c : s.columns) {
        const std::string* name = TableCatalog::column(*view, c);
        if (!name) {
            r.error =
                refused("colonne inconnue " + quotedName(c) + " dans " + quotedName(view->name));
            return r;
        }
        if (std::find(r.columns.begin(), r.columns.end(), *name) != r.columns.end()) {
            r.error = refused("la colonne " + quotedName(*name) + " est demandée deux fois");
            return r;
        }
        r.columns.push_back(*name);
        if (!select.empty())
            select += ", ";
        select += quoteSqlName(*name);
    }
    std::string where;
    for (const std::optional<Expr>* e : {&s.innerWhere, &s.where}) {
        if (!e->has_value())
            continue;
        if (!where.empty())
            where += " AND ";
        if (!render.condition(**e, where)) {
            r.error = render.error();
            return r;
        }
    }
    for (const KeyTerm& t : scope) {
        if (!where.empty())
            where += " AND ";
        std::vector<KeyTerm> one{t};
        where += whereText(one, bind);
    }
    std::string order;
    for (const OrderTerm& o : s.order) {
        if (!order.empty())
            order += ", ";
        if (!render.column({}, o.column, order)) {
            r.error = render.error();
            return r;
        }
        order += o.descending ? " DESC" : " ASC";
    }
    r.query.sql = "SELECT " + select + " FROM " + quoteSqlName(view->name);
    if (!where.empty())
        r.query.sql += " WHERE " + where;
    if (!order.empty())
        r.query.sql += " ORDER BY " + order;
    r.query.sql += " LIMIT 1";
    r.ok = true;
    return r;
}

} // namespace zelvan
