;; Environments of libraries this program never imports, found beside it.
(import (scheme base) (scheme eval))
(define shape (list 3))
(define square (environment '(lib shapes square)))
(define picked
  (environment '(only (lib shapes square) area) '(prefix (except (lib shapes square) area) sq:)
               '(rename (lib shapes cube) (volume cube-volume))))
