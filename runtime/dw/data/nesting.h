#pragma once
// How deeply the parsers of expressions and of the filter and find shortcut
// follow nested parentheses and operators. Deeper texts are refused, never
// followed until the stack runs out.

namespace rt::dw {

constexpr int kMaxExpressionNesting = 200;

} // namespace rt::dw
