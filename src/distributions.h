// The step distributions of the walk: what each elastic step draws its
// random part from, chosen per axis. gauss is the polar method of the
// random stream (two or more values per deviate); every other one turns a
// single value of the stream into a deviate through its inverse
// distribution function, never an infinity or NaN, scaled so that its median
// absolute value is the standard normal's, 0.6744897501960817, which keeps
// the meaning of h_step and v_step.
#ifndef STOKY_DISTRIBUTIONS_H
#define STOKY_DISTRIBUTIONS_H

enum distribution_t : int {
    GAUSS = 0,     // the polar method's normal deviate
    CAUCHY = 1,    // heavy tails: rare, very large leaps
    LOGISTIC = 2,  // a little heavier tails than gauss
    HYPCOS = 3,    // hyperbolic secant: heavier still, a sharper peak
    LAPLACE = 4,   // two-sided exponential: a sharp peak, exponential tails
    ARCSINE = 5,   // bounded, most often near its bounds
    UNIFORM = 6,   // bounded, every size of step alike
};

constexpr int distribution_count = 7;

// The name a message or a creation flag gives it ("gauss", "cauchy", ...).
const char* distribution_name(distribution_t d);

// The distribution of that name; false, with d untouched, for any other.
bool find_distribution(const char* name, distribution_t& d);

// The names in order, for the console: "gauss, cauchy, ..., uniform".
extern const char distribution_choices[];

// The deviate of a distribution other than GAUSS made from one stream value
// r, 0 to rand_max: odd in r about the middle of the range (r and
// rand_max - r give deviates of opposite sign and the same size), finite for
// every r. The arithmetic is given, in its order, in docs/reference.md.
double single_value_deviate(distribution_t d, int r);

#endif
