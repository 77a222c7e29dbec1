// The six even-money chances: everything the strategy knows about each one is in the two tables
// below. The run's option tables, the option groups, the host's click services, the follow
// selectors, the scans and the simulated wheel all take what they need from here.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "../common/identifier.hpp"

namespace quorvane::chances {

enum class chance { red, black, even, odd, first_half, second_half };

// The winning numbers of a chance, bit n standing for the number n. The zero is in none.
using number_set = std::uint64_t;

constexpr number_set numbers_where(bool (*wins)(long number)) {
    number_set numbers = 0;
    for (long number = 1; number <= 36; ++number) {
        if (wins(number)) {
            numbers |= number_set{1} << number;
        }
    }
    return numbers;
}

constexpr number_set red_numbers = [] {
    number_set numbers = 0;
    for (long number : {1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36}) {
        numbers |= number_set{1} << number;
    }
    return numbers;
}();

struct chance_row {
    chance area;
    const char *option_value;   // the value of the host's form that bets it
    const char *click_service;  // the host's service that puts one chip on it
    number_set numbers;
};

// In the order the chances are tested wherever they all are: the all-chances scan counts and
// checks them in it, and the run's table of winning numbers lists them in it.
inline constexpr std::array<chance_row, 6> table{{
    {chance::red, "Zephrant Red", "click_on_red", red_numbers},
    {chance::black, "Zephrant Black", "click_on_black",
     numbers_where([](long n) { return !((red_numbers >> n) & 1); })},
    {chance::even, "Zephrant Even", "click_on_even", numbers_where([](long n) { return n % 2 == 0; })},
    {chance::odd, "Zephrant Odd", "click_on_odd", numbers_where([](long n) { return n % 2 == 1; })},
    {chance::first_half, "Zephrant Low", "click_on_first_half", numbers_where([](long n) { return n <= 18; })},
    {chance::second_half, "Zephrant High", "click_on_second_half", numbers_where([](long n) { return n >= 19; })},
}};

constexpr const chance_row &row(chance area) { return table[static_cast<std::size_t>(area)]; }

// Two opposite chances: each wins on every nonzero number the other loses on. The follow option
// of a pair bets, chip by chip, the chance of the last nonzero result, which its follow
// selector (a function of the module) finds and clicks, testing the first chance first.
struct pair_row {
    chance first, second;
    const char *follow_option;
    const char *follow_selector;
};

// In the order of the run's table of bet placers: each pair's two chances, then its follow option.
inline constexpr std::array<pair_row, 3> pairs{{
    {chance::red, chance::black, "Zephrant FTW Color", "bet_on_last_color"},
    {chance::even, chance::odd, "Zephrant FTW Parity", "bet_on_last_parity"},
    {chance::first_half, chance::second_half, "Zephrant FTW Range", "bet_on_last_range"},
}};

// The place of the pair `area` belongs to in `pairs`.
constexpr std::size_t pair_index(chance area) {
    std::size_t index = 0;
    while (index + 1 < pairs.size() && pairs[index].first != area && pairs[index].second != area) {
        ++index;
    }
    return index;
}

constexpr const pair_row &pair_of(chance area) { return pairs[pair_index(area)]; }

constexpr chance opposite(chance area) {
    const pair_row &pair = pair_of(area);
    return pair.first == area ? pair.second : pair.first;
}

constexpr bool table_is_consistent() {
    number_set all = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].area != static_cast<chance>(i) || std::popcount(table[i].numbers) != 18 ||
            (table[i].numbers & row(opposite(table[i].area)).numbers) != 0) {
            return false;
        }
        all |= table[i].numbers;
    }
    return all == numbers_where([](long) { return true; });
}
static_assert(table_is_consistent(), "each chance has its own row, 18 numbers, and none of its opposite's");

// The same texts, interned: keys of the run's tables and names of the host's services.
const py::identifier &option_value(chance area);
const py::identifier &click_service(chance area);
const py::identifier &follow_option(chance area);    // of the pair of `area`
const py::identifier &follow_selector(chance area);  // of the pair of `area`

// A new list of the numbers of `area`, in ascending order.
py::object numbers_of(chance area);

// The same numbers as a new set.
py::object number_set_of(chance area);

}  // namespace quorvane::chances
