;; Environments of libraries this program never imports, found beside it.
;; The program's own square and string-map are no business of theirs.
(import (scheme base) (scheme eval))
(define shape (list 3))
(define (square x) 'program)
(define (string-map f s) 'program)
(define shapes (environment '(lib shapes square)))
(define picked
  (environment '(only (lib shapes square) area) '(prefix (except (lib shapes square) area) sq:)
               '(rename (lib shapes cube) (volume cube-volume))))
