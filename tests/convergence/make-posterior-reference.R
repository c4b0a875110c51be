#!/usr/bin/env Rscript
# Writes the fixed traces of the convergence tests and what R's posterior package gives for them:
#   tests/data/convergence/traces.csv     case,chain,value   (one row per draw, in order)
#   tests/data/convergence/posterior.csv  case,ess_bulk,ess_tail,rhat   (NA as an empty field)
# Run from the repository's top folder: Rscript tests/convergence/make-posterior-reference.R
# (needs Debian's r-cran-posterior). The test suite reads the two files and never runs R.
suppressPackageStartupMessages(library(posterior))
set.seed(20261215)

ar1 <- function(n, phi, mean = 0) {
  x <- numeric(n)
  x[1] <- rnorm(1)
  for (i in seq_len(n)[-1]) x[i] <- phi * x[i - 1] + rnorm(1)
  x + mean
}

with_value <- function(x, at, value) { x[at] <- value; x }

cases <- list(
  white_noise = list(rnorm(1000)),
  ar1_strong = list(ar1(1000, 0.95)),
  ar1_long_odd = list(ar1(3001, 0.99)),
  antithetic = list(ar1(1000, -0.9)),
  trend = list(seq(0, 5, length.out = 500) + rnorm(500)),
  two_means = list(rnorm(500), rnorm(500, mean = 1)),
  ties = list(round(rnorm(400) * 2) / 2),
  two_values = list(as.numeric(rbinom(300, 1, 0.3))),
  constant = list(rep(3.5, 50)),
  near_constant = list(rnorm(200) * 1e-18),
  step = list(rep(c(0, 1), each = 20)),
  with_inf = list(with_value(rnorm(200), 17, Inf)),
  with_minus_inf = list(with_value(rnorm(200), 17, -Inf)),
  with_nan = list(with_value(rnorm(200), 17, NaN)),
  agree_4 = lapply(1:4, function(i) ar1(250, 0.7)),
  drift_4 = lapply(c(0, 0, 0, 0.6), function(m) ar1(250, 0.7, m)),
  unequal_lengths = list(ar1(300, 0.5), ar1(260, 0.5), ar1(281, 0.5))
)
for (n in 1:7) cases[[paste0("short_", n)]] <- list(rnorm(n))
cases[["short_4_chains_4"]] <- lapply(1:4, function(i) rnorm(4))

# A parameter's presence on a node, 1 in the samples that have it: the ESS from positions
# (PresenceEss) is checked against these too. Appended last, so the draws above stay as they were.
markov01 <- function(n, enter, leave) {
  x <- numeric(n)
  x[1] <- rbinom(1, 1, enter / (enter + leave))
  for (i in seq_len(n)[-1]) x[i] <- rbinom(1, 1, if (x[i - 1] == 1) 1 - leave else enter)
  x
}
presence <- list(
  presence_sparse = as.numeric(rbinom(2000, 1, 0.01)),
  presence_dense = as.numeric(rbinom(501, 1, 0.9)),
  presence_sticky = markov01(1001, 0.02, 0.05),
  presence_slow = markov01(6000, 0.003, 0.003),
  presence_single_one = with_value(numeric(300), 37, 1),
  presence_all_but_one = with_value(rep(1, 300), 212, 0),
  presence_middle_only = with_value(numeric(301), 151, 1),
  presence_alternating = rep(c(0, 1), 150),
  presence_blocks = rep(rep(c(1, 0), 5), each = 100),
  presence_seven = c(0, 1, 1, 0, 1, 0, 0)
)
for (name in names(presence)) cases[[name]] <- list(presence[[name]])

# posterior needs chains of one length: every chain's last n draws, n the shortest length.
as_draws <- function(chains) {
  n <- min(lengths(chains))
  if (length(chains) == 1) return(chains[[1]])
  sapply(chains, function(x) tail(x, n))
}

digits17 <- function(x) ifelse(is.na(x), "", sprintf("%.17g", x))

top <- if (dir.exists("tests/data/convergence")) "tests/data/convergence" else stop("run from the repository's top folder")
trace_lines <- "case,chain,value"
reference_lines <- "case,ess_bulk,ess_tail,rhat"
for (name in names(cases)) {
  chains <- cases[[name]]
  for (c in seq_along(chains)) {
    trace_lines <- c(trace_lines, sprintf("%s,%d,%s", name, c, sprintf("%.17g", chains[[c]])))
  }
  x <- as_draws(chains)
  values <- suppressWarnings(c(ess_bulk(x), ess_tail(x), rhat(x)))
  reference_lines <- c(reference_lines, paste(c(name, digits17(values)), collapse = ","))
}
writeLines(trace_lines, file.path(top, "traces.csv"))
writeLines(reference_lines, file.path(top, "posterior.csv"))
