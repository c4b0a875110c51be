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

# Presence series (1 where a parameter sat on a node), appended so that the cases above keep their
# draws: rare, common, sticky (slowly mixing), alternating, blocks, a single presence.
sticky <- function(n, stay) {
  x <- numeric(n)
  x[1] <- rbinom(1, 1, 0.5)
  for (i in seq_len(n)[-1]) x[i] <- if (runif(1) < stay) x[i - 1] else 1 - x[i - 1]
  x
}
cases[["presence_rare"]] <- list(as.numeric(rbinom(2000, 1, 0.01)))
cases[["presence_common_odd"]] <- list(as.numeric(rbinom(1001, 1, 0.9)))
cases[["presence_sticky"]] <- list(sticky(3000, 0.98))
cases[["presence_alternating"]] <- list(rep(c(0, 1), 50))
cases[["presence_blocks"]] <- list(rep(rep(c(0, 1), each = 25), 8))
cases[["presence_single"]] <- list(with_value(numeric(501), 100, 1))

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
