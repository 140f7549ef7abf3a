;; Includes a file named relative to this one, at the top level and in a body.
(include "included.scm")
(define (included-sum)
  (include "included-body.scm")
  (+ a b))
